# fish completion for snapwick-cli

complete -c snapwick-cli -f
complete -c snapwick-cli -n __fish_use_subcommand -a list -d "List the phone driver's devices"
complete -c snapwick-cli -n __fish_use_subcommand -a capture -d "Take one picture of the phone's display"
complete -c snapwick-cli -n __fish_use_subcommand -s h -l help -d 'Show the help'
complete -c snapwick-cli -n __fish_use_subcommand -l version -d 'Show the version'

complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -s o -l output -r -F -d 'The file to write; - for standard output'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l format -x -a 'bmp jpg png' -d 'The file type'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l java -d 'Send the exit and cancel keys first'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l scale -x -a '1 2 3 4 5 6 7 8' -d 'Make each pixel of the display N x N pixels'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l delay -x -d 'Wait so many seconds before taking the picture'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l count -x -d 'Take N pictures (-o then needs %n)'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l interval -x -d 'With --count, seconds from one picture to the next'
complete -c snapwick-cli -n '__fish_seen_subcommand_from capture' -l clipboard -d 'Put the picture on the clipboard'

complete -c snapwick-cli -l virtual-phone -d 'Add an in-process phone to the device list'
complete -c snapwick-cli -l virtual-size -x -d "The virtual phone's display size, WxH"
complete -c snapwick-cli -l virtual-format -x -a '12\t"24-bit colour" 13\t5-6-5' -d "The virtual phone's pixel format"
complete -c snapwick-cli -l virtual-picture -r -F -d "A PNG, JPEG or BMP for the virtual phone's display"
