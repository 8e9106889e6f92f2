#include "stages/SoftClipStage.h"
