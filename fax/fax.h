// Fax imaging: the index of its headers. Include this to reach every fax routine.
#pragma once
#include "fax/bmp.h"
#include "fax/byte_buffer.h"
#include "fax/sff.h"
#include "fax/product_version.h"
#include "fax/tiff_io.h"
#include "fax/png_io.h"
