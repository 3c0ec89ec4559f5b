#include "support/albumdatafixture.h"
