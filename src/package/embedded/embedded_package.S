/* The package in the program's initialised, writable data: the marker, then the image area
   and the record straight from the package file. Assembled rather than compiled so that the
   two megabytes need no initialiser in C++. The file's path and its expected size come from
   the build. */

/* 32-bit Windows prefixes C symbol names with an underscore. */
#if defined(_WIN32) && !defined(_WIN64)
#define PACKAGE_AREA _romlift_embedded_package_area
#else
#define PACKAGE_AREA romlift_embedded_package_area
#endif

        .data
        .globl  PACKAGE_AREA
        .ascii  "[[[-->"
PACKAGE_AREA:
        .incbin ROMLIFT_PACKAGE_PATH
.Lpackage_area_end:
        .if (.Lpackage_area_end - PACKAGE_AREA) - ROMLIFT_PACKAGE_SIZE
        .error  "the package file does not hold exactly one image area and record"
        .endif

#if defined(__ELF__)
        .section .note.GNU-stack, "", %progbits
#endif
