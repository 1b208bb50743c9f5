# Run at install time, last in each Debian package's component: strips what
# the component installed (CMAKE_INSTALL_MANIFEST_FILES) as dh_strip does.
# Programs and shared objects lose their symbols and the .comment and .note
# sections, archives their debugging information, deterministically.
# The manifest names the files without DESTDIR.
foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  set(f "$ENV{DESTDIR}${f}")
  if(IS_SYMLINK "${f}" OR NOT EXISTS "${f}")
    continue()
  endif()
  if(f MATCHES "\\.a$")
    set(strip --strip-debug --remove-section=.comment --remove-section=.note
      --enable-deterministic-archives)
  else()
    file(READ "${f}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    set(strip --strip-unneeded --remove-section=.comment --remove-section=.note)
  endif()
  execute_process(COMMAND strip ${strip} "${f}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${strip} failed on ${f}")
  endif()
endforeach()
