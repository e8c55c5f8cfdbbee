#pragma once

class QApplication;
class QString;

namespace LumTest {

/// Gives a by-eye viewer program the application's look: its style, the
/// shipped fonts for English and every style sheet in the source tree.
void applyApplicationLook(QApplication& app);
/// Every style sheet of the application, as one.
QString applicationStyleSheet();

} // namespace LumTest
