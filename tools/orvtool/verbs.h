// Verb registry of orvtool. A verb file defines a function and registers it:
//   static int run(const QStringList &args);   // args after the verb name
//   static const OrvVerb reg("lookup", "CALL [BAND]", run);
// A verb that drives windows registers with `ventanas` true: it then runs
// under a QApplication on the offscreen platform.
#pragma once

#include <QStringList>

#include <functional>

struct OrvVerb {
    using Fn = std::function<int(const QStringList &)>;
    OrvVerb(const char *name, const char *usage, Fn fn, bool ventanas = false);
};
