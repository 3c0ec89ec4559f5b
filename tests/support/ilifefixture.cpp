#include "support/ilifefixture.h"
