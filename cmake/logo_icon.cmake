# cmake -DLOGO=<logo.svg> -DOUT=<icon.svg> -P logo_icon.cmake
# The application icon is the logo's crayon with its sparkles: the logo's drawing cut to a square
# around them, with the word and its underline clipped away.
file(READ ${LOGO} logo)
string(REGEX MATCH "<svg[^>]*>" open_tag "${logo}")
string(FIND "${logo}" "${open_tag}" start)
string(LENGTH "${open_tag}" open_length)
math(EXPR start "${start} + ${open_length}")
string(FIND "${logo}" "</svg>" end REVERSE)
if(open_tag STREQUAL "" OR end LESS start)
  message(FATAL_ERROR "${LOGO} is not an SVG drawing")
endif()
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${logo}" ${start} ${length} drawing)
file(WRITE ${OUT} "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"-10 15 460 460\">
  <defs>
    <!-- the crayon and the sparkles; the word lies right of x = 255 below y = 235 -->
    <clipPath id=\"crayon\"><path d=\"M-10 15 H450 V235 H255 V475 H-10 Z\"/></clipPath>
  </defs>
  <g clip-path=\"url(#crayon)\">${drawing}</g>
</svg>
")
