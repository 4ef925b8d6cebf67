// ADIF fields of a contact that the log book has no column for (the
// satellite, the propagation mode, the receive band and frequency of a
// split or satellite contact, the notes) are not lost on import: they are
// kept in the contact's comment, where the operator sees them, and the ADIF
// export writes them out again as their own fields.
//
// In the comment each one is written between the angle quotes "‹" and "›"
// instead of "<" and ">" ("BUEN PASE ‹PROP_MODE:3›SAT ‹SAT_NAME:4›AO-7"):
// the export takes out of a comment only the fields the import put there,
// never a "<PROP_MODE:3>SAT" that a comment happens to hold as text (typed,
// pasted, or the comment of another logger's file); such text goes out as
// comment text. The length in each kept field tells where its value ends,
// so a value may hold blanks, "<", ">" or the quotes themselves. Both
// quotes are in Windows-1252, so the contact file holds them.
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
// "‹NAME:length›value", a blank before each.
QString CommentWithAdifFields(const QString &comment, const TAdifFields &fields);

// A comment cell back into the comment and the kept fields it holds (those
// written as CommentWithAdifFields writes them, with a length that is
// right; anything else, "<NAME:3>..." included, stays comment text).
void SplitAdifCommentFields(const QString &cell, QString *comment, TAdifFields *fields);

} // namespace orv::ie
