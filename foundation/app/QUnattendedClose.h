#pragma once
// Whether the program is closing without its user (SIGTERM, the desktop's
// logout): a question then has nobody to answer it, so whatever would ask
// keeps the user's work another way.
void SetUnattendedClose(bool unattended);
bool IsUnattendedClose();
