/* A .COM program: code, data and stack in the one segment of the PSP. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

SECTIONS
{
    .text 0x100 : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }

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

commandTail = 0x80;
environmentSegment = 0x2C;

ASSERT(SIZEOF(.constructors) == 0, "static constructors are not run")
ASSERT(SIZEOF(.linkerTables) == 0, "the program must link statically, without GOT or PLT")
ASSERT(bssEnd <= 0xF000, "program and a 4 KiB stack do not fit one segment")
