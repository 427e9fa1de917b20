// A device library that lacks one operation (BackCEMode), for the
// recorder's test of an incomplete real library and for the test that
// every device library exports what the program imports. Every other
// operation of the contract's list is here and answers 0; the lacking one
// is made under another name, so the library has no export of its name.
#define BackCEMode BackCEModeLeftOut
#include "tests/common/kob_test_library.h"

KOB_TEST_EXPORTS
