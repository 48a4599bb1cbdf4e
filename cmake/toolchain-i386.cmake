# Builds the project for 32-bit x86 on an x86-64 Debian host (multilib compilers, the i386 JDK,
# the i386 GPGME and libgpg-error runtimes). scripts/setup-i386.sh installs all of that and
# unpacks the i386 development files into GPGMEBRIDGE_I386_DEV (default: <build>/i386-dev),
# because Debian's i386 and x86-64 development packages cannot be installed side by side.
#   cmake -S . -B build-i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
# The i386 libjvm lists _SafeFetch32_impl as undefined without any relocation using it; the
# linker would refuse every program linked against libjvm (the native tests) for it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -Wl,--allow-shlib-undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# Try-compile projects (the compiler checks) see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GPGMEBRIDGE_I386_DEV)

if(NOT GPGMEBRIDGE_I386_DEV)
  set(GPGMEBRIDGE_I386_DEV "${CMAKE_BINARY_DIR}/i386-dev")
endif()
set(GPGMEBRIDGE_I386_DEV "${GPGMEBRIDGE_I386_DEV}" CACHE PATH
  "The unpacked i386 development packages of GPGME, libgpg-error and libassuan")

# The i386 headers come first on every compile line, ahead of /usr/include, whose gpgme.h is the
# x86-64 one: compiled -m32 it would declare a 4-byte off_t and break gpgme_data_seek at run time.
# gpg-error.pc names no include directory, so the multiarch one is added here.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
  "${GPGMEBRIDGE_I386_DEV}/usr/include"
  "${GPGMEBRIDGE_I386_DEV}/usr/include/i386-linux-gnu")

# pkg-config reads only the i386 .pc files and maps their /usr paths into the unpacked tree.
set(ENV{PKG_CONFIG_LIBDIR} "${GPGMEBRIDGE_I386_DEV}/usr/lib/i386-linux-gnu/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${GPGMEBRIDGE_I386_DEV}")
unset(ENV{PKG_CONFIG_PATH})
# Its libraries only point at the installed runtimes: no run path into the build tree for them.
list(APPEND CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES "${GPGMEBRIDGE_I386_DEV}/usr/lib/i386-linux-gnu")

# JNI headers, libjvm, java and javac of the i386 JDK (the jars are the same bytecode as in the
# x86-64 build); the tests run in its JVM.
set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-i386)
# The server VM, which that java starts by default (FindJNI would pick the client VM first).
set(JAVA_JVM_LIBRARY ${JAVA_HOME}/lib/server/libjvm.so CACHE FILEPATH "libjvm of the i386 JDK")

# No 32-bit GoogleTest package can sit beside the x86-64 one: build it from Debian's sources.
set(GPGMEBRIDGE_GTEST_SOURCE_DIR /usr/src/googletest/googletest)
