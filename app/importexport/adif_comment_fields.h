// ADIF fields of a contact that the log book has no column for (the
// satellite, the propagation mode, the receive band and frequency of a
// split or satellite contact, the notes) are not lost on import: they are
// kept in the contact's comment, where the operator sees them, as ADIF
// fields ("BUEN PASE <PROP_MODE:3>SAT <SAT_NAME:4>AO-7"), and the ADIF
// export writes them out again as their own fields. The length in each one
// tells where its value ends, so a value may hold blanks, "<" or ">".
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace orv::ie
{

// The fields kept in the comment, in the order they are written there.
const QStringList &AdifCommentFields();
// The index of a field name (any letter case) in AdifCommentFields, or -1.
int AdifCommentFieldIndex(QStringView name);

using TAdifFields = QList<std::pair<QString, QString>>; // field name, value

// The comment cell of a contact: the comment, then each field as
// "<NAME:length>value", a blank before each.
QString CommentWithAdifFields(const QString &comment, const TAdifFields &fields);

// A comment cell back into the comment and the kept fields it holds (those
// whose length is right; anything else stays comment text).
void SplitAdifCommentFields(const QString &cell, QString *comment, TAdifFields *fields);

} // namespace orv::ie
