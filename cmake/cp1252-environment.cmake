# Read by ctest after the tests were discovered: the tests named with "@cp1252" run with Wine's ANSI code page
# 1252, whatever the locale the caller exported (LC_ALL wins over it).
if(velt_cp1252_tests)
    set_tests_properties(${velt_cp1252_tests} PROPERTIES ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8")
endif()
