# cmake -DFILE=<program> -DLIMIT=<bytes> -P size_limit.cmake: fails, and
# takes the program away so that the next build makes it again, when it
# is larger than the limit.
file(SIZE ${FILE} size)
if(size GREATER LIMIT)
  file(REMOVE ${FILE})
  get_filename_component(name ${FILE} NAME)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "${name} is ${size} bytes, ${over} over its limit of ${LIMIT}")
endif()
