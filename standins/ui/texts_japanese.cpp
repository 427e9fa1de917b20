// The Japanese screen texts of the UI.dll stand-in, in code page 932 (this
// file is UTF-8; the compiler writes its strings in 932). Their characters
// are two bytes each; several have a second byte that reads as a backslash
// on its own (ソ, 表, 能) or as a small letter (ビ, デ). The main title
// is 98 bytes, so that the error code's suffix cuts into it.
#include "texts.h"

#include "contracts/text_table_slots.h"

// Fills the table with Japanese texts, and in a second function fills the slots to the brim with
// double-byte characters. The first copies each text with its terminator and relies on the table
// having been cleared, as GetString does; the second passes a pattern to FillSlotsWithPattern,
// which leaves no terminator. Slot sizes count bytes, so a Japanese text fits only about half as
// many characters as its slot has bytes. Escapes such as \n are read from the UTF-8 source before
// the conversion to 932, so a second byte of 0x5C never starts one.
void FillJapaneseTexts(TextTable* table) {
    // The 98 bytes are ten for the Latin name and its space and 88 for 44 double-byte characters;
    // the terminator makes 99. Rewording the title moves the place where the suffix cuts, possibly
    // from the middle of a character to its edge.
    PUT(titleText,
        "Flashmend ハンドヘルド端末用ファームウェア更新ウィザード（無線・拡張・ＯＳの各イメージ対応ソフト）");
    PUT(recoveryTitleText, "Flashmend 復旧ウィザード");

    // Japanese characters cannot serve as access keys, so a Latin letter is added in parentheses,
    // here Alt+N. The text is 11 bytes: four for the two characters, six for the ASCII part and
    // the terminator.
    PUT(proceedButtonText, "次へ(&N) >");
    PUT(cancelButtonText, "キャンセル");
    PUT(confirmButtonText, "更新(&U)");
    PUT(finishButtonText, "完了");
    PUT(closeButtonText, "閉じる");
    PUT(readmeButtonText, "お読みください");
    PUT(recoveryStartButtonText, "復旧を開始");
    PUT(retryButtonText, "再試行");

    PUT(welcomeHeading, "ファームウェア更新へようこそ");
    PUT(welcomeSubheading,
        "このウィザードは、ハンドヘルド端末の無線、拡張イメージ、オペレーティング"
        "システムを最新の状態にします。");
    PUT(welcomeBody,
        "始める前に:\n"
        "1. 端末をクレードルに置き、クレードルをこのコンピューターに接続します。\n"
        "2. 電源アダプターをクレードルに接続します。\n"
        "3. 端末を使うプログラムをすべて終了します。\n"
        "4. データをバックアップします。更新で消えることがあります。\n\n"
        "更新には約 10 分かかります。実行中は端末を取り外さないでください。");
    // Square brackets mark a button label, quoted without its access key: [次へ] stands for
    // proceedButtonText. A changed label has to be changed in the notes too.
    PUT(welcomeNote, "[次へ] をクリックして続行します。詳しくは [お読みください] をご覧ください。");

    PUT(waitLine1, "Flashmend が端末と通信しています。しばらくお待ちください…");
    PUT(waitLine2, "端末をクレードルから外したり、接続を切ったりしないでください。");

    PUT(confirmHeading1, "端末に現在インストールされているもの:");
    PUT(confirmLabel1, "無線:");
    PUT(confirmLabel2, "拡張イメージ:");
    // The letters are the full-width forms, two bytes each, while the colon is ASCII: six bytes
    // with the terminator, where plain Latin letters would need four.
    PUT(confirmLabel3, "ＯＳ:");
    PUT(confirmHeading2, "新規:");
    PUT(confirmLabel4, "無線:");
    PUT(confirmLabel5, "拡張イメージ:");
    PUT(confirmLabel6, "ＯＳ:");
    PUT(confirmNote,
        "[更新] をクリックすると新しいファームウェアを書き込みます。完了の表示が出るまで、"
        "端末をクレードルに置いたまま電源に接続しておいてください。途中で外すと起動"
        "できなくなることがあります。");

    PUT(powerHeading, "電源アダプターを接続してください");
    // The 能 near the end is the bytes 0x94 0x5C, so a search of this text byte by byte would find
    // a backslash that is not there.
    PUT(powerBody,
        "バッテリー残量が少なく、安全に更新できません。電源アダプターをクレードルに"
        "接続してください。端末が外部電源を検出すると [次へ] が使用可能になります。");
    PUT(powerHeadingAlt, "この電源は使用できません");
    PUT(powerBodyAlt,
        "端末が報告した電源では更新を完了できません。付属の電源アダプターを使い、"
        "Flashmend をもう一度起動してください。");
    PUT(commonNote, "問題が解決しない場合は、サポート窓口にお問い合わせください。");

    PUT(radioStageCaption, "無線イメージを書き込んでいます…");
    PUT(extendedStageCaption, "拡張イメージを書き込んでいます…");
    PUT(ceStageCaption, "ＯＳイメージを書き込んでいます…");
    PUT(stageBody,
        "Flashmend が新しいファームウェアを端末に書き込んでいます。この間に端末が"
        "自動的に再起動することがあります。");
    PUT(stageNoteFirst, "書き込みの準備をしています…");
    PUT(stageNote, "更新が終わるまで、端末をクレードルから外したり電源を切ったりしないでください。");

    PUT(finishHeading, "更新が完了しました");
    PUT(finishBody,
        "新しいファームウェアが書き込まれ、端末は通常の動作に戻りました。\n\n"
        "端末は今から再起動します。更新後の最初の起動は通常より数分長くかかります。"
        "スタート画面が表示されるまでお待ちください。");
    PUT(finishNote, "スタート画面が表示されるまで端末をクレードルに置いたままにし、データと設定を確認してください。");
    PUT(finishFooter, "[完了] をクリックすると Flashmend を終了します。");

    PUT(generalErrorHeading, "更新を完了できませんでした");
    PUT(defaultErrorHeading, "書き込みエラー");
    PUT(generalErrorBody,
        "Flashmend で修正できないエラーが発生しました。エラー コードはタイトル バーに"
        "表示されています。\n\n"
        "端末がクレードルに接続されていることを確認し、端末とコンピューターを再起動"
        "してから、Flashmend をもう一度実行してください。");
    PUT(generalErrorNote, "サポート窓口に連絡する前に、エラー コードを控えてください。");
    PUT(errorFooter, "[閉じる] をクリックすると Flashmend を終了します。");

    PUT(error256Heading, "端末が接続されていません");
    PUT(error256Body,
        "端末が見つかりません。端末をクレードルに置き、クレードルがコンピューターに接続"
        "され、同期サービスが接続中と表示していることを確認してください。");
    PUT(error514Heading, "この更新はお使いの端末用ではありません");
    PUT(error515Heading, "ファームウェア ファイルが不完全です");
    PUT(error516Heading, "ファームウェア ファイルが壊れています");
    // Has to suit the three headings 514 to 516, so it only says that the supplied files cannot be
    // used and that the device is unchanged.
    PUT(error514to516Body,
        "提供されたファイルでは更新を書き込めません。端末は変更されていません。"
        "サポート窓口から更新パッケージを入手し直してください。");
    PUT(error517Heading, "端末が応答しません");
    PUT(error517Body,
        "準備中に端末が応答しなくなりました。端末を再起動してクレードルに戻し、"
        "もう一度実行してください。");
    PUT(error518Heading, "端末との接続が切れました");
    PUT(error518Body,
        "処理中に接続が切れました。クレードルのケーブルを確認し、同期サービスに端末が"
        "再び表示されてから、もう一度実行してください。");
    PUT(error520Heading, "空きメモリが不足しています");
    PUT(error520Body,
        "端末の空きメモリが足りません。端末のプログラムを終了して再起動し、"
        "もう一度実行してください。");
    PUT(error769Heading, "端末の準備ができていません");
    PUT(error769Body,
        "端末は接続されていますが、更新の準備ができていません。起動が完了するまで待ち、"
        "ロックを解除してから、もう一度実行してください。");
    PUT(error770Heading, "ブート ローダーを起動できません");
    PUT(error770Body,
        "端末を更新モードに切り替えられませんでした。[閉じる] をクリックすると通常の"
        "動作に戻ります。端末を再起動してください。");
    PUT(error1280Heading, "更新パッケージが古すぎます");
    PUT(error1280Body, "端末にはこのパッケージより新しいファームウェアが入っています。更新は不要です。");

    PUT(modelMismatchHeading, "端末の機種が違います");
    PUT(cidMismatchHeading, "端末の種類が違います");
    PUT(mismatchBody,
        "この更新は別の端末用です。お使いの端末は変更されていません。正しい更新を"
        "受け取るため、右上に表示されたコードをサポート窓口にお伝えください。");

    PUT(recoveryRadioFailedText, "無線イメージの書き込みに失敗しました");
    PUT(recoveryExtendedFailedText, "拡張イメージの書き込みに失敗しました");
    PUT(recoveryCeFailedText, "ＯＳイメージの書き込みに失敗しました");
    PUT(recoveryIntroBody,
        "端末はまだ更新モードのままで使用できません。次の画面の手順で接続を回復し、"
        "更新をもう一度書き込みます。");
    PUT(recoveryIntroNote, "端末をクレードルから外さないでください。[復旧を開始] をクリックします。");

    PUT(recoveryStep1Heading, "手順 1: 端末を接続し直す");
    PUT(recoveryStep1Body,
        "端末をクレードルから外し、5 秒待ってから戻します。クレードルがコンピューターと"
        "電源アダプターに接続されていることを確認してください。");
    PUT(recoveryStep2Heading, "手順 2: 端末をリセットする");
    PUT(recoveryStep2Body,
        "スタイラスで端末側面のリセット ボタンを 2 秒間押します。端末は更新モードで"
        "再起動します。");
    PUT(recoveryStepNote, "この手順が終わったら [次へ] をクリックしてください。");
    PUT(recoveryRetryHeading, "端末の準備がまだできていません");
    PUT(recoveryRetry1Body,
        "端末が応答しませんでした。クレードルにしっかり置かれ、画面に更新モードが"
        "表示されていることを確認して、もう一度試してください。");
    // Names step 2 by the number in recoveryStep2Heading and calls this the last try, which must
    // agree with the three tries in recoveryFailedBody.
    PUT(recoveryRetry2Body,
        "端末がまだ応答しません。手順 2 のようにもう一度リセットし、更新モードが"
        "表示されてから再試行してください。これが最後の試行です。");
    PUT(recoveryRetryNote, "端末の準備ができたら [再試行] をクリックしてください。");
    PUT(recoveryFailedBody,
        "3 回試しても端末に接続できませんでした。端末は更新モードのままですが、"
        "故障してはいません。");
    PUT(recoveryFailedNote, "端末をクレードルに置いたまま、サポート窓口にお問い合わせください。");
    PUT(recoverySuccessHeading, "端末が再び接続されました");
    PUT(recoverySuccessBody,
        "接続が回復しました。[閉じる] をクリックすると、Flashmend がファームウェアをもう一度書き込みます。");
}

// Boundary texts in Japanese: every slot full to its last byte, no
// terminator, its name and then double-byte characters, so that a slot
// whose size leaves an odd number of bytes after the name ends in half a
// character.
void FillJapaneseBoundaryTexts(TextTable* table) {
    // Five characters of two bytes each. In a slot of even size, the prefix "finishNote:" takes 11
    // bytes and leaves an odd number, so the slot ends on the first byte of a character.
    static const char kPattern[] = "表ソ能ビデ";
    // Passes 10, not the array's 11: counting the terminator would put a zero byte into the slots
    // after every round of the pattern.
    FillSlotsWithPattern(table, kPattern, sizeof kPattern - 1);
}
