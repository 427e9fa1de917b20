// The results the test bed's own device libraries answer in place of a
// device's, one list for the simulator, the recorder and their tests. Each
// lies outside every code a device answers, so a wizard's error title
// (EC:<result>) names which part of the bed failed; a new one takes the
// next number.
#pragma once

#include <cstdint>

namespace bed {

// The simulator, to every operation, while its scenario could not be used.
inline constexpr int32_t kBrokenScenario = 0xBAD;  // 2989
// The recorder, to every operation, when the real library cannot be used.
inline constexpr int32_t kNoLibrary = 0xBAE;  // 2990
// A replay, to a call its recording does not hold and to every call after.
inline constexpr int32_t kNotRecorded = 0xBAF;  // 2991
// The recorder, when the recording cannot be written: no call reaches the
// device unless it is on record.
inline constexpr int32_t kNoRecording = 0xBB0;  // 2992

}  // namespace bed

static_assert(bed::kBrokenScenario != bed::kNoLibrary && bed::kNoLibrary != bed::kNotRecorded &&
                  bed::kNotRecorded != bed::kNoRecording && bed::kBrokenScenario != bed::kNoRecording,
              "each result names one part of the bed");
