#pragma once

// (filled in by the reader's tests)
