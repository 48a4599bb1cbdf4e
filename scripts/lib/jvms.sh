# Sourced by the stages that run the jar for users: javas=(the JVM of the x86-64 tests, and the
# i386 JVM where the test command has a 32-bit stage). Needs $root and $build.
javas=("$(sed -n 's/^GPGMEBRIDGE_TEST_JAVA:FILEPATH=//p' "$build/CMakeCache.txt")")
if [ -f "$root/scripts/test.d/20-i386.sh" ]; then
  javas+=(/usr/lib/jvm/java-17-openjdk-i386/bin/java)
fi
