#include "checked_call.h"

#include <cstddef>

static_assert(offsetof(kobcheck::CallFrame, stackAtCall) == 16);
static_assert(offsetof(kobcheck::CallFrame, stackAfter) == 20);
static_assert(offsetof(kobcheck::CallFrame, registersAfter) == 24);

// i686, AT&T syntax; C names carry a leading underscore. The stack is
// aligned to 16 bytes at the call, as compilers of either convention may
// assume. Arguments at 8(%ebp) function, 12 arguments, 16 count, 20 frame.
asm(R"(
    .text
    .globl _kobcheck_CheckedCall
    .def _kobcheck_CheckedCall; .scl 2; .type 32; .endef
_kobcheck_CheckedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%ebp), %eax
    movl %ebx, 0(%eax)
    movl %esi, 4(%eax)
    movl %edi, 8(%eax)
    movl %ebp, 12(%eax)
    movl 16(%ebp), %ecx
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    addl %eax, %esp
    movl 12(%ebp), %edx
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:
    movl 20(%ebp), %eax
    movl %esp, 16(%eax)
    call *8(%ebp)
    movl 20(%ebp), %ecx
    movl %esp, 20(%ecx)
    movl %ebx, 24(%ecx)
    movl %esi, 28(%ecx)
    movl %edi, 32(%ecx)
    movl %ebp, 36(%ecx)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
