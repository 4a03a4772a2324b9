# Game schema generation: flatc turns each .fbs into a C++ header in the build tree, and
# JSON fixtures into FlatBuffers binaries. Debian ships no generation helper, so this is
# one function around add_custom_command.
# Unions are closed: flatc's union verifiers pass any unknown member type, so the generated
# default is turned into a failure and a type above the last member fails verification.
find_package(FlatBuffers REQUIRED CONFIG)

# pallo_flatc(<out-var> MODE header|binary OUTDIR <dir> SCHEMA <fbs> [INPUTS <file>...])
# MODE header: INPUTS are .fbs files; <out-var> gets the generated <stem>_generated.h files.
# MODE binary: INPUTS are .json files read against SCHEMA; <out-var> gets the <stem>.bin files.
function(pallo_flatc out)
    cmake_parse_arguments(A "" "MODE;OUTDIR;SCHEMA" "INPUTS" ${ARGN})
    set(outputs "")
    foreach(input IN LISTS A_INPUTS)
        get_filename_component(stem "${input}" NAME_WE)
        if(A_MODE STREQUAL "header")
            set(output "${A_OUTDIR}/${stem}_generated.h")
            set(args --cpp --scoped-enums -o "${A_OUTDIR}" "${input}")
            set(depends ${A_INPUTS}) # a header may include any schema of the set
            set(patch COMMAND sed -i -e "s/default: return true/default: return false/" "${output}")
        else()
            set(output "${A_OUTDIR}/${stem}.bin")
            set(args -b -o "${A_OUTDIR}" "${A_SCHEMA}" "${input}")
            set(depends "${input}" "${A_SCHEMA}")
            set(patch "")
        endif()
        add_custom_command(OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${A_OUTDIR}"
            COMMAND flatbuffers::flatc ${args}
            ${patch}
            DEPENDS ${depends} flatbuffers::flatc
            COMMENT "flatc ${stem}"
            VERBATIM)
        list(APPEND outputs "${output}")
    endforeach()
    set(${out} "${outputs}" PARENT_SCOPE)
endfunction()
