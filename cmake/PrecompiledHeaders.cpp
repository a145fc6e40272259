// The one source of the targets that make the shared precompiled headers
// (cmake/TarnBuildSpeed.cmake): the header is compiled ahead of it, and nothing links it.
