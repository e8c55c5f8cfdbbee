#pragma once

class QApplication;

namespace LumTest {

/// Gives a by-eye viewer program the application's look: its style, the
/// shipped fonts for English and every style sheet in the source tree.
void applyApplicationLook(QApplication& app);

} // namespace LumTest
