# AddressSanitizer and UndefinedBehaviorSanitizer for the library and the native tests
# (-DGPGMEBRIDGE_SANITIZE=ON, in a build directory of its own, e.g. build-asan/), and the
# settings that the fuzz targets (tests/fuzz) share with that build.
#
# The tests embed or launch a HotSpot JVM, which needs a few runtime settings to live under
# ASan: HotSpot handles SIGSEGV itself (implicit null checks, safepoint polls, stack banging),
# so ASan must leave that signal to it, and it allocates memory that it never frees at exit.
option(GPGMEBRIDGE_SANITIZE "Build with -fsanitize=address,undefined" OFF)

# Compiler and linker flags; the first finding of undefined behaviour ends the process.
set(GPGMEBRIDGE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                -fno-omit-frame-pointer)
# Runtime options of every sanitized process. fast_unwind_on_malloc=0: libgpgme has no frame
# pointers; the slow unwinder gives whole stacks.
set(GPGMEBRIDGE_ASAN_OPTIONS "detect_leaks=1:fast_unwind_on_malloc=0")
set(GPGMEBRIDGE_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")

set(GPGMEBRIDGE_SANITIZER_ENVIRONMENT "")
if(GPGMEBRIDGE_SANITIZE)
  add_compile_options(${GPGMEBRIDGE_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)

  set(_supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
  # handle_segv=0 / allow_user_segv_handler=1: HotSpot's own SIGSEGV handler must see its
  #   faults. detect_stack_use_after_return=0: the fake stacks confuse HotSpot's stack walks.
  # abort_on_error=0 and a distinct exit code: a finding fails the test process visibly.
  set(_asan "${GPGMEBRIDGE_ASAN_OPTIONS}:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1:detect_stack_use_after_return=0:exitcode=86:strict_string_checks=1:check_initialization_order=1")
  set(_ubsan "UBSAN_OPTIONS=${GPGMEBRIDGE_UBSAN_OPTIONS}:exitcode=88:suppressions=${_supp}/ubsan.supp")
  set(GPGMEBRIDGE_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=${_asan}"
    "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0:exitcode=87"
    "${_ubsan}")

  # The JVM of the Java tests runs in a launcher with the runtime linked in
  # (tests/sanitizers/java_launcher.cpp). The leak check is off there: every allocation made
  # under a Java caller has HotSpot frames on its stack, so the HotSpot suppressions would hide
  # the library's leaks too; the native tests check the library's own allocations instead.
  set(GPGMEBRIDGE_JAVA_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=${_asan}:detect_leaks=0" "${_ubsan}")
endif()
