/*
 * Shows the About text in a message box with an OK button.
 */
#include "form/about.h"

namespace trovane {

void About(Toolkit& toolkit) {
  toolkit.MessageBox("       Trovane v1.0\r\n\r\nA catalogue for music module files\r\n", BoxStyle::kOk,
                     "About");
}

}  // namespace trovane
