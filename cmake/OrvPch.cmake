# Precompiled headers. Nearly every source of the program and of its tests
# includes Qt's widget, core and network headers, the standard library and
# (in the tests) GoogleTest; parsing them again for each of several hundred
# sources was a third of a clean build's compile time. They are parsed once
# per set here, and every target that links the program's library reuses a
# set.
#
# ccache cannot share objects compiled with a precompiled header between two
# checkouts (the header's binary differs per build folder), so with a ccache
# launcher the default is off: a rebuild from the cache is quicker still.
# A build from scratch without a launcher, as scripts/orv.sh makes, uses them.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(orv_pch_default OFF)
else()
  set(orv_pch_default ON)
endif()
option(ORV_PCH "Precompile the Qt, standard and GoogleTest headers most sources include" ${orv_pch_default})

# What the program's sources share: Qt Core, Gui, Widgets and Network and the
# standard headers used throughout. Only headers of the libraries every
# target that reuses the set links belong here.
set(ORV_PCH_APP_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <functional> <map> <memory> <mutex>
  <optional> <string> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QString> <QStringList> <QTimer> <QElapsedTimer> <QThread> <QProcess> <QRegularExpression>
  <QHostAddress> <QTcpServer> <QTcpSocket> <QUdpSocket>
  <QApplication> <QWidget> <QDialog> <QAction> <QMenu> <QLabel> <QLineEdit> <QPushButton>
  <QComboBox> <QCheckBox> <QToolButton> <QPlainTextEdit> <QTextEdit> <QListWidget>
  <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QPainter>)
# The tests add GoogleTest and their temporary folders.
set(ORV_PCH_TEST_HEADERS ${ORV_PCH_APP_HEADERS} <QTemporaryDir> <gtest/gtest.h>)

# orv_reuse_pch(owner dir [libs...]): every executable defined in `dir` or
# below that links the program's library (and each of `libs`) and has no
# precompiled header of its own reuses the one of `owner`.
function(orv_reuse_pch owner dir)
  if(NOT ORV_PCH)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(libs ${t} LINK_LIBRARIES)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    set(fits ON)
    foreach(lib orvapp ${ARGN})
      if(NOT lib IN_LIST libs)
        set(fits OFF)
      endif()
    endforeach()
    if(type STREQUAL "EXECUTABLE" AND fits AND NOT own AND NOT reused)
      target_precompile_headers(${t} REUSE_FROM ${owner})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    orv_reuse_pch(${owner} ${sub} ${ARGN})
  endforeach()
endfunction()
