/* DGSETUP.EXE: a tiny-model program behind a 32-byte MZ header. Code, data
   and stack share one 64 KiB segment that starts at the PSP, exactly as in a
   .COM file; the header only asks DOS for the whole segment and has no
   relocations, since CS=SS=FFF0h relative to the load segment is the PSP. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    .header 0xE0 : {
        SHORT(0x5A4D)                            /* "MZ" */
        SHORT(imageBytes % 512)                  /* bytes in the last page */
        SHORT((imageBytes + 511) / 512)          /* pages in the file */
        SHORT(0)                                 /* relocations */
        SHORT(2)                                 /* header paragraphs */
        SHORT(0x0FF0 - (loadBytes + 15) / 16)    /* the rest of the segment */
        SHORT(0xFFFF)
        SHORT(0xFFF0)                            /* SS */
        SHORT(0xFFFE)                            /* SP */
        SHORT(0)
        SHORT(0x0100)                            /* IP */
        SHORT(0xFFF0)                            /* CS */
        SHORT(0x001C)                            /* relocation table, empty */
        SHORT(0)
        LONG(0)
    }

    .text 0x100 : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    imageEnd = .;

    /* Nothing runs static constructors, so there must be none. */
    .constructors : { KEEP(*(.init_array* .ctors* .preinit_array*)) }
    /* Tables of a dynamic or indirect link: a static program has none. */
    .linkerTables : { *(.got .got.* .igot.* .plt .plt.* .iplt) }

    .bss (NOLOAD) : {
        bssStart = .;
        *(.bss .bss.*)
        *(COMMON)
        bssEnd = .;
    }

    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) *(.fini_array*) *(.dtors*) *(.rel.*) }
}

imageBytes = imageEnd - 0xE0;
loadBytes = imageEnd - 0x100;
commandTail = 0x80;
environmentSegment = 0x2C;

ASSERT(SIZEOF(.header) == 32, "the MZ header must be 32 bytes")
ASSERT(SIZEOF(.constructors) == 0, "static constructors are not run")
ASSERT(SIZEOF(.linkerTables) == 0, "the program must link statically, without GOT or PLT")
ASSERT(bssEnd <= 0xF000, "program and a 4 KiB stack do not fit one segment")
