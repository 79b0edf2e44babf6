#pragma once

class QAbstractButton;

namespace forms {

// Makes Return and Enter on the focused `button` press it, as the buttons
// of the platform the program was made for do, without making it a default
// button (which would change its look and let Return reach it from other
// controls). Space keeps working as before. The filter belongs to the button.
void PressOnReturn(QAbstractButton& button);

}  // namespace forms
