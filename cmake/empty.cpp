// Lets a library exist before any module has added its sources.
