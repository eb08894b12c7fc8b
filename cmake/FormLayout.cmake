# Reads the form that Qt Designer edits and the Qt build compiles, app/form1.ui, into
# form1_layout.h, from which the Windows build makes the same window and the Qt build takes what
# its form compiler leaves out. Read when the build is configured, again whenever the form
# changes.

# The part of the form that holds widget name's own properties: up to its first child or its end.
function(_threadtest_form_widget form name out)
  string(FIND "${form}" "name=\"${name}\">" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "the form has no widget named ${name}")
  endif()
  string(SUBSTRING "${form}" ${start} -1 rest)
  string(REGEX REPLACE "<widget .*|</widget>.*" "" own "${rest}")
  set(${out} "${own}" PARENT_SCOPE)
endfunction()

set(_threadtest_form_space "[ \t\r\n]*")

# The first group of pattern in widget, an XML text, as a C++ string literal's contents.
function(_threadtest_form_text widget pattern what out)
  if(NOT widget MATCHES "${pattern}")
    message(FATAL_ERROR "the form gives ${what}")
  endif()
  set(text "${CMAKE_MATCH_1}")
  foreach(entity IN ITEMS "&lt;;<" "&gt;;>" "&quot;;\"" "&apos;;'" "&amp;;&")
    list(GET entity 0 coded)
    list(GET entity 1 plain)
    string(REPLACE "${coded}" "${plain}" text "${text}")
  endforeach()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The string property named property of widget.
function(_threadtest_form_string widget property what out)
  set(space "${_threadtest_form_space}")
  _threadtest_form_text("${widget}"
    "<property name=\"${property}\">${space}<string[^>]*>([^<]*)</string>"
    "${what} no ${property}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The geometry of widget, as "left, top, width, height".
function(_threadtest_form_rect widget what out)
  set(space "${_threadtest_form_space}")
  if(NOT widget MATCHES "<property name=\"geometry\">${space}<rect>${space}<x>(-?[0-9]+)</x>${space}<y>(-?[0-9]+)</y>${space}<width>([0-9]+)</width>${space}<height>([0-9]+)</height>")
    message(FATAL_ERROR "the form gives ${what} no geometry")
  endif()
  set(${out} "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()

# Writes header from template, with the form's rectangles, captions and font.
function(threadtest_form_layout form_file template header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${form_file})
  file(READ ${form_file} form)
  _threadtest_form_widget("${form}" Form1 form1)
  _threadtest_form_rect("${form1}" Form1 FORM1_RECT)
  _threadtest_form_string("${form1}" windowTitle Form1 FORM1_CAPTION)
  _threadtest_form_text("${form1}" "<family>([^<]*)</family>" "Form1's font no family"
    FONT_FAMILY)
  _threadtest_form_text("${form1}" "<pointsize>([0-9]+)</pointsize>" "Form1's font no size"
    font_points)
  # Points at the design density of 96 dpi, rounded as Windows rounds them.
  math(EXPR FONT_PIXELS "(${font_points} * 96 + 36) / 72")
  foreach(control IN ITEMS Button1 Label1)
    _threadtest_form_widget("${form}" ${control} widget)
    _threadtest_form_rect("${widget}" ${control} ${control}_RECT)
    _threadtest_form_string("${widget}" text ${control} ${control}_CAPTION)
  endforeach()
  configure_file(${template} ${header} @ONLY)
endfunction()
