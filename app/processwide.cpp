#include "app/processwide.h"

#include "images/embeddedimages.h"

// Objects that live for the whole process. They sit in one file because C++ only orders the
// construction of globals within a file: tear-down then runs in the reverse order.
QString backupScript;
QString restoreScript;
static EmbeddedImagesRegistration embeddedImagesRegistration;
