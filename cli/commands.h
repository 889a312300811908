#pragma once

#include <QStringList>

// Subcommands of the `tirel` tool. Each takes the arguments after its name and returns the
// exit status: 0 when the operator got the outcome wanted, non-zero with a text on stderr.
int runReport(const QStringList &args);   // cli/cmd_report.cpp
int runList(const QStringList &args);     // cli/cmd_list.cpp
int runDownload(const QStringList &args); // cli/cmd_download.cpp
int runTable(const QStringList &args);    // cli/cmd_table.cpp
int runLog(const QStringList &args);      // cli/cmd_log.cpp
int runExport(const QStringList &args);   // cli/cmd_export.cpp
