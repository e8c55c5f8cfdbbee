#pragma once

#include <QString>

/// Reading the update server's release notes as Qt's rich-text parse will,
/// without that parse: its time grows with the square of how deep elements
/// nest, so hostile notes are measured and flattened first.
namespace ReleaseNotesMarkup {

/// How deep Qt's parse nests the elements of `html`, or more than `limit`
/// once it may nest deeper; never less than Qt's own depth, in time in
/// proportion to the length.
int elementNesting(const QString& html, int limit);

/// `html` with its tags taken out, so that Qt's parse of it nests nothing: a
/// line break stands for each block, the text of styles, scripts and the head
/// is left out, entities stay for Qt to read.
QString flattened(const QString& html);

} // namespace ReleaseNotesMarkup
