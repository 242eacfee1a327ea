#include "form/backup.h"

void backup::convert() {}
void backup::browse() {}
void backup::updateOutputTextEdit() {}
void backup::processExited() {}
