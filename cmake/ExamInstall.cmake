# Installation and packages. `cmake --install` lays out:
#   <prefix>/bin                        the programs, the animations the windows play beside them
#   <prefix>/share/examsystem/help      the manuals (one folder per program, "common" for the teacher programs)
#   <prefix>/share/examsystem/translations   Qt's Chinese texts
#   <prefix>/share/examsystem/试卷集     the sample paper set
#   <xdg>/applications, <xdg>/icons/hicolor/scalable/apps   desktop entries and icons
# The programs find their installation root as the folder above their bin folder, so the
# prefix is a folder of the system's own (default /opt/examsystem) and <xdg> is /usr/share
# there, where the desktop menus look; under another prefix <xdg> is <prefix>/share.
# A build tree has the same layout: <build>/bin and <build>/share/examsystem.
include(GNUInstallDirs)

set(EXAM_SHARE_NAME examsystem)
set(EXAM_DATA_DIR "${CMAKE_INSTALL_DATADIR}/${EXAM_SHARE_NAME}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/opt/${EXAM_SHARE_NAME}")
  set(exam_xdg_default "/usr/share")
else()
  set(exam_xdg_default "${CMAKE_INSTALL_DATADIR}")
endif()
set(EXAM_XDG_DATADIR "${exam_xdg_default}" CACHE STRING
  "Where the desktop entries and icons go (absolute, or relative to the prefix)")
set(EXAM_FULL_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}")

set(exam_data "${CMAKE_SOURCE_DIR}/data")
set(exam_build_share "${CMAKE_BINARY_DIR}/share/${EXAM_SHARE_NAME}")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The animations, drawn at build time beside the built programs.
set(exam_gifs "${CMAKE_BINARY_DIR}/bin/DOWNLOAD.gif" "${CMAKE_BINARY_DIR}/bin/FileMove.gif")
add_custom_command(OUTPUT ${exam_gifs}
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin"
  COMMAND Python3::Interpreter "${exam_data}/animations/makegif.py" download "${CMAKE_BINARY_DIR}/bin/DOWNLOAD.gif"
  COMMAND Python3::Interpreter "${exam_data}/animations/makegif.py" filemove "${CMAKE_BINARY_DIR}/bin/FileMove.gif"
  DEPENDS "${exam_data}/animations/makegif.py"
  COMMENT "Drawing the animations")

# The manuals, copied into the build tree's data folder.
file(GLOB_RECURSE exam_help_pages CONFIGURE_DEPENDS "${exam_data}/help/*.html")
set(exam_help_stamp "${CMAKE_BINARY_DIR}/help.stamp")
add_custom_command(OUTPUT "${exam_help_stamp}"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${exam_build_share}/help"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${exam_data}/help" "${exam_build_share}/help"
  COMMAND ${CMAKE_COMMAND} -E touch "${exam_help_stamp}"
  DEPENDS ${exam_help_pages}
  COMMENT "Copying the manuals")

# Qt's Chinese texts, shipped so a pupil PC needs no translation package of its own.
set(exam_qm_source "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_zh_CN.qm")
set(exam_qm)
if(EXISTS "${exam_qm_source}")
  set(exam_qm "${exam_build_share}/translations/qtbase_zh_CN.qm")
  add_custom_command(OUTPUT "${exam_qm}"
    COMMAND ${CMAKE_COMMAND} -E copy "${exam_qm_source}" "${exam_qm}"
    DEPENDS "${exam_qm_source}")
else()
  message(WARNING "qtbase_zh_CN.qm not found in ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}: "
                  "the packages ship no Qt translation (install qt6-translations-l10n)")
endif()

# The sample paper set, made by the system's own examtool.
set(exam_sample "${exam_build_share}/试卷集/样本试卷集.TX")
add_custom_command(OUTPUT "${exam_sample}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${exam_build_share}/试卷集"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    bash "${exam_data}/sample/makesample.sh" "$<TARGET_FILE:examtool>" "${exam_sample}"
  DEPENDS examtool "${exam_data}/sample/makesample.sh" "${exam_data}/sample/paper.json"
  COMMENT "Making the sample paper set")

# Desktop entries (Exec names the installed program) and icons.
set(exam_window_programs roomdesk seatclient papersmith markbench ticketgen)
set(exam_desktop_files)
foreach(program ${exam_window_programs} seatclient-autostart)
  configure_file("${exam_data}/desktop/${program}.desktop.in"
    "${CMAKE_BINARY_DIR}/share/applications/${program}.desktop" @ONLY)
endforeach()

add_custom_target(examdata ALL DEPENDS ${exam_gifs} "${exam_help_stamp}" ${exam_qm} "${exam_sample}")

# --- install rules, by package: client (the pupil PCs), teacher, tools, common --------
install(TARGETS seatclient RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(FILES "${CMAKE_BINARY_DIR}/bin/DOWNLOAD.gif" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(DIRECTORY "${exam_data}/help/seatclient" DESTINATION "${EXAM_DATA_DIR}/help" COMPONENT client)
install(FILES "${CMAKE_BINARY_DIR}/share/applications/seatclient-autostart.desktop"
  DESTINATION "${EXAM_DATA_DIR}/autostart" RENAME seatclient.desktop COMPONENT client)

install(TARGETS roomdesk papersmith markbench ticketgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT teacher)
install(FILES "${CMAKE_BINARY_DIR}/bin/FileMove.gif" DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT teacher)
foreach(sub roomdesk papersmith markbench ticketgen common)
  install(DIRECTORY "${exam_data}/help/${sub}" DESTINATION "${EXAM_DATA_DIR}/help" COMPONENT teacher)
endforeach()
install(FILES "${exam_sample}" DESTINATION "${EXAM_DATA_DIR}/试卷集" COMPONENT teacher)

foreach(program ${exam_window_programs})
  if(program STREQUAL "seatclient")
    set(component client)
  else()
    set(component teacher)
  endif()
  install(FILES "${CMAKE_BINARY_DIR}/share/applications/${program}.desktop"
    DESTINATION "${EXAM_XDG_DATADIR}/applications" RENAME "examsystem-${program}.desktop" COMPONENT ${component})
  install(FILES "${exam_data}/icons/examsystem-${program}.svg"
    DESTINATION "${EXAM_XDG_DATADIR}/icons/hicolor/scalable/apps" COMPONENT ${component})
endforeach()

install(TARGETS examtool examload controlgallery RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

if(exam_qm)
  install(FILES "${exam_qm}" DESTINATION "${EXAM_DATA_DIR}/translations" COMPONENT common)
endif()

# --- Debian packages (scripts/package) -------------------------------------------------
set(CPACK_PACKAGE_NAME examsystem)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "信息技术考试系统")
set(CPACK_PACKAGE_CONTACT "信息技术考试系统 <exam@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "computer-based exams for the school subject 信息技术")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# Absolute destinations (the desktop entries in /usr/share) are staged below DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client teacher tools common)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)
# What the libraries' links do not tell: the X11 platform plugin, the SQLite driver, a
# Chinese font with exact double-width cells, the shared data.
set(exam_common_dep "examsystem-common (= ${PROJECT_VERSION})")
set(exam_font_dep "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME examsystem-client)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION "信息技术考试系统 - the pupil's client (seatclient)\n Install it on every pupil PC; it waits hidden for the exam-room console.")
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "${exam_common_dep}, qt6-qpa-plugins, ${exam_font_dep}")
set(CPACK_DEBIAN_TEACHER_PACKAGE_NAME examsystem-teacher)
set(CPACK_DEBIAN_TEACHER_DESCRIPTION "信息技术考试系统 - the teacher's programs\n The exam-room console (roomdesk), marking (markbench), paper authoring\n (papersmith) and admission tickets (ticketgen).")
set(CPACK_DEBIAN_TEACHER_PACKAGE_DEPENDS "${exam_common_dep}, qt6-qpa-plugins, libqt6sql6-sqlite, ${exam_font_dep}")
set(CPACK_DEBIAN_TEACHER_PACKAGE_SUGGESTS "libqt6sql6-psql, libqt6sql6-odbc")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME examsystem-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "信息技术考试系统 - command-line tools\n examtool (file formats and database), examload (a simulated classroom) and\n controlgallery (the question controls).")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${exam_common_dep}, libqt6sql6-sqlite")
set(CPACK_DEBIAN_COMMON_PACKAGE_NAME examsystem-common)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "信息技术考试系统 - data shared by its programs\n Qt's Chinese texts for the programs' dialogs.")
set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
include(CPack)
