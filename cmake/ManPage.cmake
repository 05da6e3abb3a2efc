# cmake -DPROGRAM=<exe> -DNAME=<name> -DSUMMARY=<text> -DVERSION=<x.y.z> -DSEE_ALSO=<name,name> -DOUT=<file.1>
#       -P ManPage.cmake
# A manual page made from the program's own --help, so the two never disagree: the help text as
# the description, verbatim, under the usual sections.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${rc})")
endif()
# roff: backslashes first, then lines that would read as requests, and hyphens kept as such.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" name_roff "${NAME}")
string(TOUPPER "${NAME}" upper)
set(see "")
string(REPLACE "," ";" SEE_ALSO "${SEE_ALSO}")
foreach(other IN LISTS SEE_ALSO)
  string(REPLACE "-" "\\-" other "${other}")
  string(APPEND see ".BR ${other} (1)\n")
endforeach()
file(WRITE ${OUT} ".\\\" Made from ${NAME} --help when the program was built.
.TH ${upper} 1 \"\" \"velor-config ${VERSION}\" \"Commandes utilisateur\"
.SH NOM
${name_roff} \\- ${SUMMARY}
.SH SYNOPSIS
.B ${name_roff}
.RI [ options ]
.SH DESCRIPTION
.nf
${help}.fi
.SH VOIR AUSSI
${see}")
