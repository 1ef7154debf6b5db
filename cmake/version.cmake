# The program's version, one place for every build (Linux, Windows, the web page): the Debian
# package's, quorvel.exe's version resource, the installer's and the zip's names.
set(QUORVEL_VERSION 0.1)
