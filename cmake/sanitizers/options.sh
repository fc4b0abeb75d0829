# The checkers' options of every checked program of this tree, read by both
# kinds of checked run: scripts/test --sanitize exports them (with the
# suppression files beside this one) for the whole tree's tests and every
# program they start, and CMake compiles the same text, with the same
# suppressions, into the plain tree's checked test programs
# (CheckerOptions.cmake), so both check the same things.
#
# halt_on_error: a report is a failure, never a line in a passing log.
# intercept_tls_get_addr=0: this compiler's runtime takes a thread's
# dynamic TLS block for one with the header of a glibc older than 2.25
# whenever the block starts 16 bytes past a page, reads a range from
# before it and the leak check dies on it at exit ("Tracer caught signal
# 11": every client run ended with exit code 1).
TAVLO_ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0
TAVLO_UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Every module is checked, Qt's and the system's among them.
# print_suppressions: each program ends with a count per suppression that
# matched (the test main shows it and takes it for no report), so an entry
# that starts to match a frame of ours is seen.
TAVLO_TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=0:print_suppressions=1
