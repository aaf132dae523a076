# Copies the files FILES (a list) that exist in the folder FROM into the
# folder TO, when TO exists; files already the same are left alone.
# Run with cmake -P.
if(NOT IS_DIRECTORY "${TO}")
  return()
endif()
foreach(f IN LISTS FILES)
  if(EXISTS "${FROM}/${f}")
    file(COPY_FILE "${FROM}/${f}" "${TO}/${f}" ONLY_IF_DIFFERENT)
  endif()
endforeach()
