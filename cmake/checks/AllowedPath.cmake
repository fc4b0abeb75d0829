# tavlo_path_allowed(PATH ALLOWED OUT): OUT is TRUE when PATH ends with one
# of the ALLOWED paths (a list), the form the tree checks' ALLOW lists take
# (a file named by its path from a root the check does not need to know).
function(tavlo_path_allowed path allowed out)
  set(found FALSE)
  string(LENGTH "${path}" path_length)
  foreach(allow IN LISTS allowed)
    string(LENGTH "${allow}" allow_length)
    if(allow_length GREATER 0 AND path_length GREATER_EQUAL allow_length)
      math(EXPR from "${path_length} - ${allow_length}")
      string(SUBSTRING "${path}" ${from} -1 tail)
      if(tail STREQUAL allow)
        set(found TRUE)
        break()
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
