// The German screen texts of the UI.dll stand-in, in code page 1252 (this
// file is UTF-8; the compiler writes its strings in 1252). They carry what
// a German text brings: umlauts, "ß", the euro sign, German quotation marks
// and a button key (Alt+W for "Weiter").
#include "texts.h"

// Writes one German text into each slot it names, through PUT, which copies the string with its
// terminator and leaves the rest of the slot as it was. GetString clears the whole table first, so
// the bytes behind a terminator, and a slot given no text, read as zero. PUT writes through a
// variable called table, so the parameter must keep that name, and it must not be null. The texts
// refer to one another by button label, step number and number of attempts, so rewording one can
// make another wrong.
void FillGermanTexts(TextTable* table) {
    // Code page 1252 has a single byte for the dash, as it has for umlauts and quotation marks, so
    // a text needs its number of characters plus one: these 35 characters take 36 bytes. In UTF-8
    // the dash alone would take three.
    PUT(titleText, "Flashmend – Firmware-Aktualisierung");
    PUT(recoveryTitleText, "Flashmend – Wiederherstellung");

    // In a button's text the ampersand marks the access key and is not itself shown. The notes
    // below quote the label as „Weiter“, without the ampersand and the > sign.
    PUT(proceedButtonText, "&Weiter >");
    PUT(cancelButtonText, "Abbrechen");
    PUT(confirmButtonText, "Aktualisieren");
    PUT(finishButtonText, "Fertig");
    // errorFooter, error770Body and recoverySuccessBody quote this label word for word, so a new
    // label has to go into those three as well.
    PUT(closeButtonText, "Schließen");
    PUT(readmeButtonText, "Liesmich");
    PUT(recoveryStartButtonText, "Wiederherstellen");
    PUT(retryButtonText, "Erneut");

    PUT(welcomeHeading, "Willkommen zur Firmware-Aktualisierung");
    // Adjacent literals are joined before PUT measures them, with nothing put between them, so a
    // piece that ends in mid-sentence carries its own trailing space.
    PUT(welcomeSubheading,
        "Dieser Assistent bringt die Firmware Ihres Handhelds auf den neuesten Stand: "
        "Funkmodul, Erweiterungsabbild und Betriebssystem.");
    // The line breaks belong to the text, and two in a row leave a blank line before the last
    // sentence. The euro sign is the byte 0x80 in code page 1252 but 0x88 in 1251, so the text
    // reads right only under its own page.
    PUT(welcomeBody,
        "Bevor Sie beginnen:\n"
        "1. Stellen Sie das Handheld in die Station und verbinden Sie diese mit dem PC.\n"
        "2. Schließen Sie das Netzteil an die Station an.\n"
        "3. Beenden Sie alle Programme, die das Handheld verwenden.\n"
        "4. Sichern Sie Ihre Daten; die Aktualisierung kann sie löschen.\n\n"
        "Die Aktualisierung dauert etwa zehn Minuten und ist kostenlos (0 €).");
    // The quotation marks are the bytes 0x84 and 0x93, not the ASCII quote, so they need no escape
    // in the literal. The quoted words must match proceedButtonText and readmeButtonText.
    PUT(welcomeNote, "Klicken Sie auf „Weiter“, oder auf „Liesmich“ für mehr.");

    PUT(waitLine1, "Bitte warten, Flashmend spricht mit Ihrem Handheld …");
    PUT(waitLine2, "Nehmen Sie das Handheld nicht aus der Station.");

    PUT(confirmHeading1, "Auf Ihrem Handheld installiert:");
    // Labels 1 to 3 go with the installed versions and 4 to 6 with the new ones, in the same order
    // and wording, so that the two lists can be compared row by row. Change a label together with
    // its twin.
    PUT(confirmLabel1, "Funkmodul:");
    PUT(confirmLabel2, "Erweiterung:");
    PUT(confirmLabel3, "Betriebssystem:");
    PUT(confirmHeading2, "Neu:");
    PUT(confirmLabel4, "Funkmodul:");
    PUT(confirmLabel5, "Erweiterung:");
    PUT(confirmLabel6, "Betriebssystem:");
    PUT(confirmNote,
        "Klicken Sie auf „Aktualisieren“, um die neue Firmware zu schreiben. Lassen Sie "
        "das Handheld in der Station und am Netz, bis der Assistent das Ende meldet; "
        "sonst startet es womöglich nicht mehr.");

    PUT(powerHeading, "Schließen Sie das Netzteil an");
    PUT(powerBody,
        "Der Akku Ihres Handhelds ist zu schwach für eine sichere Aktualisierung. "
        "Schließen Sie das Netzteil an die Station an; „Weiter“ wird verfügbar, "
        "sobald das Handheld Netzstrom meldet.");
    // The pair above asks the user to plug in and wait for „Weiter“. This one is for a supply that
    // the handheld reports but that is not sufficient, so it asks for the supplied adapter and a
    // new start of Flashmend instead.
    PUT(powerHeadingAlt, "Dieses Netzteil ist ungeeignet");
    PUT(powerBodyAlt,
        "Das Handheld meldet eine Stromversorgung, die für die Aktualisierung nicht "
        "reicht. Verwenden Sie das mitgelieferte Netzteil und starten Sie Flashmend neu.");
    PUT(commonNote, "Besteht das Problem weiter, wenden Sie sich an Ihren Support.");

    PUT(radioStageCaption, "Das Funkmodul wird geschrieben …");
    PUT(extendedStageCaption, "Das Erweiterungsabbild wird geschrieben …");
    PUT(ceStageCaption, "Das Betriebssystem wird geschrieben …");
    PUT(stageBody,
        "Flashmend schreibt die neue Firmware auf Ihr Handheld. Das Handheld kann sich "
        "dabei selbst neu starten.");
    PUT(stageNoteFirst, "Das Schreiben wird vorbereitet …");
    PUT(stageNote,
        "Nehmen Sie das Handheld nicht aus der Station und schalten Sie es nicht aus, "
        "bevor die Aktualisierung fertig ist.");

    PUT(finishHeading, "Die Aktualisierung ist abgeschlossen");
    PUT(finishBody,
        "Die neue Firmware ist geschrieben und Ihr Handheld arbeitet wieder normal.\n\n"
        "Das Handheld startet jetzt neu. Der erste Start nach einer Aktualisierung "
        "dauert einige Minuten länger; warten Sie, bis der Startbildschirm erscheint.");
    PUT(finishNote,
        "Lassen Sie das Handheld in der Station, bis der Startbildschirm erscheint, "
        "und prüfen Sie dann Ihre Daten.");
    PUT(finishFooter, "Klicken Sie auf „Fertig“, um Flashmend zu schließen.");

    PUT(generalErrorHeading, "Die Aktualisierung gelang nicht");
    PUT(defaultErrorHeading, "Fehler beim Schreiben");
    // The body gives no code itself but sends the user to the title bar, so it is right only while
    // the window's title carries the code.
    PUT(generalErrorBody,
        "Flashmend ist auf einen Fehler gestoßen, den es nicht beheben kann. Der "
        "Fehlercode steht in der Titelleiste.\n\n"
        "Prüfen Sie die Verbindung, starten Sie Handheld und PC neu und führen Sie "
        "Flashmend erneut aus.");
    PUT(generalErrorNote, "Notieren Sie den Fehlercode, bevor Sie den Support anrufen.");
    PUT(errorFooter, "Klicken Sie auf „Schließen“, um Flashmend zu beenden.");

    PUT(error256Heading, "Das Handheld ist nicht verbunden");
    PUT(error256Body,
        "Flashmend findet kein Handheld. Stellen Sie es in die Station, prüfen Sie das "
        "Kabel zum PC und ob der Synchronisierungsdienst es als verbunden zeigt.");
    PUT(error514Heading, "Diese Aktualisierung passt nicht zu Ihrem Handheld");
    PUT(error515Heading, "Die Firmware-Dateien sind unvollständig");
    PUT(error516Heading, "Die Firmware-Dateien sind beschädigt");
    // One body serves the headings 514, 515 and 516, so it has to be true of a wrong device, of
    // incomplete files and of damaged ones. That is why it speaks only of the supplied files in
    // general.
    PUT(error514to516Body,
        "Mit den gelieferten Dateien lässt sich die Aktualisierung nicht schreiben. Ihr "
        "Handheld ist unverändert. Holen Sie das Paket erneut bei Ihrem Support.");
    PUT(error517Heading, "Das Handheld antwortet nicht");
    PUT(error517Body,
        "Das Handheld hat während der Vorbereitung aufgehört zu antworten. Starten Sie "
        "es neu, stellen Sie es zurück in die Station und versuchen Sie es erneut.");
    PUT(error518Heading, "Die Verbindung zum Handheld ist abgerissen");
    PUT(error518Body,
        "Die Verbindung brach ab, während Flashmend arbeitete. Prüfen Sie das Kabel der "
        "Station und warten Sie, bis der Synchronisierungsdienst das Handheld zeigt.");
    PUT(error520Heading, "Zu wenig freier Speicher");
    PUT(error520Body,
        "Auf dem Handheld ist zu wenig Speicher frei. Beenden Sie seine Programme, "
        "starten Sie es neu und führen Sie Flashmend erneut aus.");
    PUT(error769Heading, "Das Handheld ist nicht bereit");
    PUT(error769Body,
        "Das Handheld ist verbunden, aber nicht bereit. Warten Sie, bis es ganz "
        "gestartet ist, entsperren Sie es und führen Sie Flashmend erneut aus.");
    PUT(error770Heading, "Der Bootloader startete nicht");
    PUT(error770Body,
        "Das Handheld konnte nicht in den Aktualisierungsmodus wechseln. Nach "
        "„Schließen“ kehrt es in den Normalbetrieb zurück; starten Sie es neu.");
    PUT(error1280Heading, "Das Paket ist zu alt");
    PUT(error1280Body,
        "Ihr Handheld hat bereits eine neuere Firmware als dieses Paket. Es ist keine "
        "Aktualisierung nötig.");

    PUT(modelMismatchHeading, "Falsches Handheld-Modell");
    PUT(cidMismatchHeading, "Falsche Handheld-Variante");
    // Shared by the model and the variant heading, so it names neither as the cause. It also
    // counts on a code being shown at the top right of the screen.
    PUT(mismatchBody,
        "Diese Aktualisierung ist für ein anderes Handheld bestimmt. Ihr Handheld ist "
        "unverändert. Nennen Sie dem Support den Code oben rechts.");

    PUT(recoveryRadioFailedText, "Das Funkmodul ließ sich nicht schreiben");
    PUT(recoveryExtendedFailedText, "Die Erweiterung ließ sich nicht schreiben");
    PUT(recoveryCeFailedText, "Das Betriebssystem ließ sich nicht schreiben");
    PUT(recoveryIntroBody,
        "Das Handheld ist noch im Aktualisierungsmodus. Die nächsten Schritte stellen "
        "die Verbindung wieder her, damit die Aktualisierung erneut geschrieben wird.");
    PUT(recoveryIntroNote, "Nehmen Sie das Handheld nicht heraus. Klicken Sie auf „Wiederherstellen“.");

    PUT(recoveryStep1Heading, "Schritt 1: Handheld neu verbinden");
    PUT(recoveryStep1Body,
        "Nehmen Sie das Handheld aus der Station, warten Sie fünf Sekunden und stellen "
        "Sie es zurück. Die Station muss mit PC und Netzteil verbunden sein.");
    PUT(recoveryStep2Heading, "Schritt 2: Handheld zurücksetzen");
    PUT(recoveryStep2Body,
        "Drücken Sie mit dem Stift zwei Sekunden lang die Reset-Taste. Das Handheld "
        "startet im Aktualisierungsmodus.");
    PUT(recoveryStepNote, "Klicken Sie auf „Weiter“, wenn Sie diesen Schritt erledigt haben.");
    PUT(recoveryRetryHeading, "Das Handheld ist noch nicht bereit");
    PUT(recoveryRetry1Body,
        "Das Handheld hat nicht geantwortet. Prüfen Sie, ob es fest in der Station "
        "sitzt und den Aktualisierungsmodus zeigt, und versuchen Sie es erneut.");
    // The attempts must add up across the texts: the first try, the one after recoveryRetry1Body
    // and the one after this text make the three that recoveryFailedBody reports. „Schritt 2“ is
    // the number in recoveryStep2Heading.
    PUT(recoveryRetry2Body,
        "Das Handheld antwortet noch immer nicht. Setzen Sie es wie in Schritt 2 "
        "zurück und versuchen Sie es erneut. Dies ist der letzte Versuch.");
    PUT(recoveryRetryNote, "Klicken Sie auf „Erneut“, wenn das Handheld bereit ist.");
    PUT(recoveryFailedBody,
        "Das Handheld war nach drei Versuchen nicht erreichbar. Es bleibt im "
        "Aktualisierungsmodus und ist nicht beschädigt.");
    PUT(recoveryFailedNote, "Lassen Sie es in der Station und wenden Sie sich an den Support.");
    PUT(recoverySuccessHeading, "Das Handheld ist wieder verbunden");
    // Here „Schließen“ leads on to another write of the firmware, while errorFooter promises that
    // the same label ends Flashmend.
    PUT(recoverySuccessBody,
        "Die Verbindung steht wieder. Nach „Schließen“ schreibt Flashmend die Firmware "
        "erneut.");
}
