#include "form/backup.h"

void backup::outbrowse() {}
void backup::savenet() {}
void backup::reset() {}
