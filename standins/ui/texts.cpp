// The English screen texts of the UI.dll stand-in. Each text is checked
// against its slot at compile time; the lengths also keep to what the
// screen's control shows at 8-point Arial (about 80 characters a line on
// the 300-unit-wide texts, about 45 on a heading line in the heading font).
#include <cstring>

#include "texts.h"

// Fills a caller's TextTable in one of two ways: with the English wording of the screens, or with
// boundary bytes that leave no slot a terminator. FillEnglishTexts puts one literal into each slot
// it names, grouped by the screen that shows it. FillBoundaryTexts hands a 36-character pattern to
// FillSlotsWithPattern, which walks the slot list and writes each slot to its last byte. They keep
// no state between calls, so the later fill wins where both write. ApplyTextFaults overwrites
// single slots of a filled table, so a fill has to run before it.
void FillEnglishTexts(TextTable* table) {
    // Window titles: short, the program appends versions and codes.
    PUT(titleText, "Flashmend Firmware Update");
    PUT(recoveryTitleText, "Flashmend Recovery");

    // Buttons
    PUT(proceedButtonText, "Next >");
    // Other texts quote these captions in their instructions: confirmNote says Update,
    // finishFooter Finish, errorFooter Close, recoveryIntroNote Start recovery and
    // recoveryRetryNote Try again. Reword a caption and its quotes together, or the user is told
    // to click a button that isn't there.
    PUT(cancelButtonText, "Cancel");
    PUT(confirmButtonText, "Update");
    PUT(finishButtonText, "Finish");
    PUT(closeButtonText, "Close");
    // welcomeNote quotes this caption. The half-character and no-character faults replace the
    // whole slot with the same words, a space and their odd bytes, so a new caption here does not
    // reach them.
    PUT(readmeButtonText, "Read me");
    PUT(recoveryStartButtonText, "Start recovery");
    PUT(retryButtonText, "Try again");

    // 103 welcome
    PUT(welcomeHeading, "Welcome to the firmware update");
    // The compiler joins the adjacent literals into one string, so the space that ends a piece is
    // the only gap between the words on either side of the break.
    PUT(welcomeSubheading,
        "This wizard brings the firmware of your handheld up to date: the radio, "
        "the extended image and the operating system.");
    // A single \n starts a new line and a double one leaves a blank line, here between the
    // numbered steps and the closing warning.
    PUT(welcomeBody,
        "Before you start:\n"
        "1. Put the handheld in its cradle and connect the cradle to this computer.\n"
        "2. Connect the power adapter to the cradle.\n"
        "3. Close every program that uses the handheld.\n"
        "4. Back up your data; the update can erase what is stored on the handheld.\n\n"
        "The update takes about ten minutes. Do not remove the handheld while it runs.");
    PUT(welcomeNote, "Click Next to continue, or Read me for more about this update.");

    // 122 wait indicator
    PUT(waitLine1, "Please wait while Flashmend talks to your handheld...");
    PUT(waitLine2, "Do not remove the handheld from its cradle or disconnect it.");

    // 124 confirmation
    PUT(confirmHeading1, "Installed on your handheld:");
    PUT(confirmLabel1, "Radio:");
    PUT(confirmLabel2, "Extended image:");
    PUT(confirmLabel3, "Operating system:");
    PUT(confirmHeading2, "New:");
    // Labels 4 to 6 repeat the words and order of labels 1 to 3, so the new versions line up with
    // the installed ones.
    PUT(confirmLabel4, "Radio:");
    PUT(confirmLabel5, "Extended image:");
    PUT(confirmLabel6, "Operating system:");
    PUT(confirmNote,
        "Click Update to write the new firmware. Keep the handheld in its cradle and "
        "on mains power until the wizard says it has finished; removing it during "
        "the update can leave it unable to start.");

    // 105 power check, both forms; shared note of 105, 123, 304c
    PUT(powerHeading, "Connect the power adapter");
    PUT(powerBody,
        "The battery of your handheld is too low for a safe update. Connect the "
        "power adapter to the cradle; Next becomes available as soon as the "
        "handheld reports mains power.");
    PUT(powerHeadingAlt, "This power supply cannot be used");
    // Unlike powerBody, this form promises no Next: it sends the user to change the adapter and
    // start the program again.
    PUT(powerBodyAlt,
        "The handheld reports a power supply that cannot carry it through the "
        "update. Use the power adapter that came with the handheld, then start "
        "Flashmend again.");
    // Several screens share this note, so it names neither power nor model; wording that suits
    // only one of them would be wrong on the others.
    PUT(commonNote, "If the problem persists, contact your support centre.");

    // 102 image stages
    PUT(radioStageCaption, "Writing the radio image...");
    PUT(extendedStageCaption, "Writing the extended image...");
    PUT(ceStageCaption, "Writing the operating system image...");
    // One body stands beside three captions, so it says "new firmware" and leaves naming the image
    // to the caption.
    PUT(stageBody,
        "Flashmend is writing the new firmware to your handheld. The handheld may "
        "restart on its own during this step.");
    PUT(stageNoteFirst, "Preparing to write the image...");
    PUT(stageNote,
        "Do not remove the handheld from its cradle and do not turn it off until "
        "the update has finished.");

    // 133 finish
    PUT(finishHeading, "The update has finished");
    PUT(finishBody,
        "The new firmware has been written to your handheld and it has returned to "
        "normal operation.\n\n"
        "The handheld restarts now. The first start after an update takes a few "
        "minutes longer than usual; wait until the start screen appears before "
        "you use it.");
    PUT(finishNote,
        "Leave the handheld in its cradle until the start screen appears, then "
        "check that your data and settings are in place.");
    PUT(finishFooter, "Click Finish to close Flashmend.");

    // 114 general error and the default-error report
    PUT(generalErrorHeading, "The update could not be completed");
    PUT(defaultErrorHeading, "Update error");
    // The text sends the user to the title bar because the code is appended to the window title.
    // titleText takes 25 characters of a 100-byte slot, which leaves 74 for the suffix before the
    // terminator.
    PUT(generalErrorBody,
        "Flashmend met an error it cannot correct. The error code is shown in the "
        "title bar.\n\n"
        "Check that the handheld is in its cradle and connected, restart the "
        "handheld and this computer, then run Flashmend again.");
    PUT(generalErrorNote, "Note the error code before you contact your support centre.");
    PUT(errorFooter, "Click Close to end Flashmend.");

    // Error screens with a code of their own
    PUT(error256Heading, "The handheld is not connected");
    PUT(error256Body,
        "Flashmend cannot find a handheld. Put it in its cradle, check that the "
        "cradle is connected to this computer and that the synchronisation "
        "service shows it as connected, then run Flashmend again.");
    PUT(error514Heading, "This update is not meant for your handheld");
    PUT(error515Heading, "The firmware files are incomplete");
    PUT(error516Heading, "The firmware files are damaged");
    // Shared by the three headings above it, so it has to be true of a wrong, an incomplete and a
    // damaged package alike.
    PUT(error514to516Body,
        "The update cannot be written with the firmware files supplied. Your "
        "handheld has not been changed. Get the update package again from your "
        "support centre and run it once more.");
    PUT(error517Heading, "The handheld did not answer");
    PUT(error517Body,
        "The handheld stopped answering while Flashmend prepared the update. "
        "Restart the handheld, put it back in its cradle and run Flashmend again.");
    PUT(error518Heading, "The connection to the handheld was lost");
    PUT(error518Body,
        "The connection broke while Flashmend was working. Check the cradle cable, "
        "wait until the synchronisation service shows the handheld again, then run "
        "Flashmend again.");
    PUT(error520Heading, "Not enough free memory");
    PUT(error520Body,
        "The handheld does not have enough free memory for the update. Close its "
        "running programs, restart it and run Flashmend again.");
    PUT(error769Heading, "The handheld is not ready");
    PUT(error769Body,
        "The handheld is connected but not ready for an update. Wait until it has "
        "started completely, unlock it if it asks for a password, and run "
        "Flashmend again.");
    PUT(error770Heading, "The boot loader could not start");
    // This describes what Close does on this screen, so it must change along with that behaviour.
    PUT(error770Body,
        "The handheld could not switch to update mode. When you click Close it is "
        "returned to normal operation; restart it and run Flashmend again.");
    PUT(error1280Heading, "The update package is too old");
    PUT(error1280Body,
        "Your handheld already has newer firmware than this update package. No "
        "update is needed.");

    // 123 identity mismatch
    PUT(modelMismatchHeading, "Wrong handheld model");
    PUT(cidMismatchHeading, "Wrong handheld variant");
    // Serves both the model and the variant heading, hence "a different handheld" without saying
    // which of the two differs.
    PUT(mismatchBody,
        "This update is made for a different handheld. Your handheld has not been "
        "changed. Give your support centre the code shown at the top right so they "
        "can send the right update.");

    // 121 recovery start; the three headings are copied whole (72 bytes)
    PUT(recoveryRadioFailedText, "Writing the radio image failed");
    PUT(recoveryExtendedFailedText, "Writing the extended image failed");
    // The longest of the three headings: 41 characters and the terminator take 42 of the 72 bytes.
    PUT(recoveryCeFailedText, "Writing the operating system image failed");
    PUT(recoveryIntroBody,
        "The handheld is still in update mode and cannot be used yet. The next "
        "screens guide you through restoring the connection so the update can be "
        "written again.");
    PUT(recoveryIntroNote, "Do not remove the handheld from its cradle. Click Start recovery to begin.");

    // 303 and 304 recovery steps
    PUT(recoveryStep1Heading, "Step 1: reconnect the handheld");
    PUT(recoveryStep1Body,
        "Take the handheld out of its cradle, wait five seconds and put it back. "
        "Make sure the cradle is connected to this computer and to the power "
        "adapter.");
    PUT(recoveryStep2Heading, "Step 2: reset the handheld");
    PUT(recoveryStep2Body,
        "Press the reset button on the side of the handheld with the stylus and "
        "hold it for two seconds. The handheld restarts in update mode.");
    PUT(recoveryStepNote, "Click Next when you have done this step.");
    PUT(recoveryRetryHeading, "The handheld is not ready yet");
    PUT(recoveryRetry1Body,
        "The handheld did not answer. Check that it sits firmly in its cradle and "
        "that its screen shows the update mode, then try again.");
    // The attempt counts hang together: the first try, retry 1 and retry 2 make the three that
    // recoveryFailedBody reports. Adding or dropping a retry means changing "last attempt" here
    // and "three attempts" there. "Step 2" refers to recoveryStep2Heading.
    PUT(recoveryRetry2Body,
        "The handheld still did not answer. Reset it once more as in step 2, wait "
        "until the update mode shows, then try again. This is the last attempt.");
    PUT(recoveryRetryNote, "Click Try again when the handheld is ready.");
    PUT(recoveryFailedBody,
        "The handheld could not be reached after three attempts. It stays in "
        "update mode; it is not damaged.");
    PUT(recoveryFailedNote, "Leave it in its cradle and contact your support centre.");
    PUT(recoverySuccessHeading, "The handheld is connected again");
    // Close leads on to another write here, whereas errorFooter says it ends the program, so the
    // text has to say so.
    PUT(recoverySuccessBody,
        "The connection has been restored. When you click Close, Flashmend writes "
        "the firmware again.");
}

// Boundary texts: every slot full to its last byte, no terminator. Each
// starts with its slot's name so a stray byte on screen says where it came from.
void FillSlotsWithPattern(TextTable* table, const char* pattern, size_t patternSize) {
// sizeof gives the slot's capacity only while the slot is an array member; for a pointer it would
// give the pointer's size. Both loops stop at that capacity, so a short slot just cuts its name
// off. The braces keep the locals of one expansion apart from the next. For the 100-byte
// titleText, "titleText:" takes 10 bytes and the pattern 90: two rounds of 36, then A to R.
#define FILL_SLOT(slot)                                                          \
    {                                                                            \
        char* bytes = table->slot;                                               \
        size_t size = sizeof(table->slot);                                       \
        size_t n = 0;                                                            \
        for (const char* p = #slot ":"; *p && n < size; ++p) bytes[n++] = *p;    \
        for (size_t i = 0; n < size; ++i) bytes[n++] = pattern[i % patternSize]; \
    }
    // Expands the block once for each slot in the list; a slot missing from the list would keep
    // its old bytes.
    TEXT_TABLE_SLOTS(FILL_SLOT)
#undef FILL_SLOT
}

// Whoever reads the table after this must stop at the slot size, since a search for a terminator
// would run on into whatever follows the slot.
void FillBoundaryTexts(TextTable* table) {
    static const char kPattern[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The minus one leaves out the literal's own terminator and passes 36. With 37, a zero byte
    // would land in each round and end titleText after 46 characters. The size must not be zero,
    // as it is the divisor of the remainder.
    FillSlotsWithPattern(table, kPattern, sizeof kPattern - 1);
}
