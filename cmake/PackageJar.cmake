# Builds gpgmebridge.jar from the classes jar and the natives: LIBRARY under
# com/quillmar/gnupg/native/LIBRARY_FOLDER/, and COMPANION (the other width) under
# COMPANION_FOLDER/ when that file exists, its module descriptor marked with VERSION. Each
# native goes in stripped; its debug information goes to the same path under DEBUG_DIR (as
# libgpgmebridge.so.debug, with the library's GNU build ID, linked from the stripped file by
# .gnu_debuglink) and into DEBUG_JAR, so that a crash in a user's JVM can still be symbolised.
# Both jars carry LICENSE_FILE as META-INF/LICENSE.
# Repacks only when an input is newer than OUTPUT.
set(inputs ${CLASSES_JAR} ${LIBRARY} ${LICENSE_FILE})
if(EXISTS ${COMPANION})
  list(APPEND inputs ${COMPANION})
endif()
set(stamp ${OUTPUT}.contents)
set(contents "${inputs};${VERSION}")
if(EXISTS ${OUTPUT} AND EXISTS ${stamp} AND EXISTS ${DEBUG_JAR})
  file(READ ${stamp} previous)
  if(previous STREQUAL contents)
    set(stale FALSE)
    foreach(input IN LISTS inputs)
      if(${input} IS_NEWER_THAN ${OUTPUT})
        set(stale TRUE)
      endif()
    endforeach()
    if(NOT stale)
      return()
    endif()
  endif()
endif()

function(run_tool what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${OUTPUT}.tmp ${DEBUG_JAR}.tmp)
    message(FATAL_ERROR "${what} failed: ${status}")
  endif()
endfunction()

# Copies the library at `source` stripped into the jar's tree, its debug information into the
# debug tree, both under com/quillmar/gnupg/native/`folder`/.
set(native_path com/quillmar/gnupg/native)
function(split_native source folder)
  set(stripped ${WORK_DIR}/${native_path}/${folder}/libgpgmebridge.so)
  set(debug ${DEBUG_DIR}/${native_path}/${folder}/libgpgmebridge.so.debug)
  file(MAKE_DIRECTORY ${WORK_DIR}/${native_path}/${folder} ${DEBUG_DIR}/${native_path}/${folder})
  run_tool("keeping the debug information of ${source}" ${OBJCOPY} --only-keep-debug ${source} ${debug})
  # The debug link names the debug file and holds its checksum; the build ID, kept in both
  # files, is what debuggers and crash tools match them by.
  run_tool("stripping ${source}" ${OBJCOPY} --strip-debug --strip-unneeded
    --add-gnu-debuglink=${debug} ${source} ${stripped})
endfunction()

file(REMOVE_RECURSE ${WORK_DIR} ${DEBUG_DIR})
split_native(${LIBRARY} ${LIBRARY_FOLDER})
set(packed ${LIBRARY_FOLDER})
if(EXISTS ${COMPANION})
  split_native(${COMPANION} ${COMPANION_FOLDER})
  list(APPEND packed ${COMPANION_FOLDER})
endif()
configure_file(${LICENSE_FILE} ${WORK_DIR}/META-INF/LICENSE COPYONLY)
configure_file(${LICENSE_FILE} ${DEBUG_DIR}/META-INF/LICENSE COPYONLY)
configure_file(${CLASSES_JAR} ${OUTPUT}.tmp COPYONLY)
run_tool("jar --update" ${JAR_TOOL} --update --file ${OUTPUT}.tmp --module-version ${VERSION}
  -C ${WORK_DIR} com -C ${WORK_DIR} META-INF/LICENSE)
run_tool("jar --create (debug information)" ${JAR_TOOL} --create --file ${DEBUG_JAR}.tmp --no-manifest
  -C ${DEBUG_DIR} com -C ${DEBUG_DIR} META-INF/LICENSE)
file(RENAME ${DEBUG_JAR}.tmp ${DEBUG_JAR})
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
file(WRITE ${stamp} "${contents}")
list(JOIN packed " and " packed_text)
message(STATUS "gpgmebridge.jar carries the stripped natives for ${packed_text}; their debug information: ${DEBUG_DIR}")
