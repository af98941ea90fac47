#pragma once
// Password boxes of the wizard show every character as "*", whatever the
// style's own password character.
class QLineEdit;

class PasswordEcho {
public:
    // Password echo with "*" as the character.
    static void Apply(QLineEdit* edit);
    // Plain text again.
    static void Remove(QLineEdit* edit);
};
