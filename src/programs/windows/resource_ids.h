/* Resource ids, shared by the resource script and the program (so plain macros). */
#pragma once

#define ROMLIFT_IDI_APPLICATION 1
#define ROMLIFT_IDS_FORM_CAPTION 1
