# What "Setup" starts (two command lines, tried in turn; no shell reads them) and the page the
# donation button opens, fixed when the window is built: CMake cache variables, compiled into the
# window's library by quorvel_window_settings(TARGET). Shared by the Qt build and the Windows one.
# On Windows the two generations of the system's volume control in their recording view;
# elsewhere the PulseAudio volume control on its "Input Devices" tab (tabs count from 1), then the
# desktop's own sound settings.
if(WIN32)
  set(setup_1_default "sndvol.exe -r")
  set(setup_2_default "sndvol32.exe -R")
else()
  set(setup_1_default "pavucontrol --tab=4")
  set(setup_2_default "gnome-control-center sound")
endif()
set(QUORVEL_SETUP_COMMAND_1 "${setup_1_default}" CACHE STRING "First program the Setup button starts")
set(QUORVEL_SETUP_COMMAND_2 "${setup_2_default}" CACHE STRING "Second program the Setup button starts")
set(QUORVEL_DONATE_URL "https://quorvel.example/donate" CACHE STRING "Page the donation button opens")

function(quorvel_window_settings target)
  foreach(setting QUORVEL_SETUP_COMMAND_1 QUORVEL_SETUP_COMMAND_2 QUORVEL_DONATE_URL)
    # As a C string literal: quotes and backslashes escaped, and a ';' kept out of CMake's lists.
    string(REPLACE "\\" "\\\\" literal "${${setting}}")
    string(REPLACE "\"" "\\\"" literal "${literal}")
    string(REPLACE ";" "\\;" literal "${literal}")
    target_compile_definitions(${target} PRIVATE "${setting}=\"${literal}\"")
  endforeach()
endfunction()
