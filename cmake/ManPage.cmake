# Writes the manual page torva.1 from the help texts of the built program.
# cmake -DTORVA=PROGRAM -DVERSION=X.Y.Z -DOUTPUT=FILE -P ManPage.cmake

function(help_of command out)
  execute_process(COMMAND ${TORVA} ${command} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TORVA} ${command} --help failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text as roff shows it as it stands: backslashes and hyphens literal,
# no line read as a request.
function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "\n${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The same, its lines kept as they are.
function(roff_text text out)
  roff_escape("${text}" text)
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_of("" general)
# The one-line summary is the help's first sentence, up to its parenthesis.
string(REGEX MATCH "\n([^\n(]*)" summary "${general}")
string(STRIP "${CMAKE_MATCH_1}" summary)
string(SUBSTRING "${summary}" 0 1 first)
string(TOLOWER "${first}" first)
string(SUBSTRING "${summary}" 1 -1 rest)
roff_escape("${first}${rest}" name_text)

set(page ".TH TORVA 1 \"\" \"torva ${VERSION}\" \"User Commands\"\n.SH NAME\ntorva \\- ${name_text}\n")
string(REGEX MATCH "^Usage: ([^\n]*)\n" usage "${general}")
set(synopsis "${CMAKE_MATCH_1}\n")
set(sections "")
foreach(command list info extract)
  help_of(${command} text)
  string(REGEX MATCH "^Usage: ([^\n]*)\n" usage "${text}")
  string(APPEND synopsis "${CMAKE_MATCH_1}\n")
  roff_text("${text}" body)
  string(APPEND sections ".SH \"TORVA ${command}\"\n" "${body}")
endforeach()
roff_text("${synopsis}" synopsis)
roff_text("${general}" description)
string(APPEND page ".SH SYNOPSIS\n" "${synopsis}" ".SH DESCRIPTION\n" "${description}" "${sections}")
file(WRITE ${OUTPUT} "${page}")
