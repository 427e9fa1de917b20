// The test bed's device libraries are made from the operation list
// (contracts/kob_operations.h), as the simulator and the recorder are: a
// library includes this, says how the operations it cares about answer,
// and ends with KOB_TEST_EXPORTS, which exports every operation of the list.
// An operation it says nothing of answers 0. So a new operation reaches
// every test library at once, and an answer given for an operation the list
// no longer has fails the build.
//
//   KOB_TEST_ANSWER(UpdateWhatImage) {
//       static int32_t Answer(int32_t) { return 7; }
//   };
//   KOB_TEST_EXPORTS
#pragma once

#include <cstdint>

#include "contracts/kob_library.h"

namespace kobtest {

enum class Op {
#define KOBTEST_OPERATION(name, shape, parameters, arguments) name,
    KOB_OPERATIONS(KOBTEST_OPERATION)
#undef KOBTEST_OPERATION
};

template <Op>
struct Behaviour {
    template <typename... Arguments>
    static int32_t Answer(Arguments...) {
        return 0;
    }
};

}  // namespace kobtest

#define KOB_TEST_ANSWER(name) \
    template <>               \
    struct kobtest::Behaviour<kobtest::Op::name>

#define KOBTEST_EXPORT(name, shape, parameters, arguments)                  \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters {                 \
        return ::kobtest::Behaviour<::kobtest::Op::name>::Answer arguments; \
    }
#define KOB_TEST_EXPORTS KOB_OPERATIONS(KOBTEST_EXPORT)
