#pragma once

// Large files made by the tests that run the file roads out of memory: a spinel CIF and a ferromagnetic
// iron magnetic CIF of as many sites as asked.
#include <QByteArray>

namespace largefiles {

// Spinel in origin choice 1 (Mg on 8a, Al on 16d, O on 32e), with further oxygen sites on the threefold
// axes up to `sites` in all.
inline QByteArray spinelCif(int sites)
{
    QByteArray text =
        "data_spinel\n"
        "_cell_length_a 8.0806\n_cell_length_b 8.0806\n_cell_length_c 8.0806\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "_space_group_name_H-M_alt 'F d -3 m :1'\n_space_group_IT_number 227\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n"
        "_atom_site_U_iso_or_equiv\n"
        "Mg1 Mg 0 0 0 1 0.005\nAl1 Al 0.625 0.625 0.625 1 0.005\nO1 O 0.387 0.387 0.387 1 0.006\n";
    for (int i = 2; i <= sites - 2; ++i) {
        const QByteArray x = QByteArray::number(0.01 + 0.0002 * i, 'f', 4);
        text += "O" + QByteArray::number(i) + " O " + x + ' ' + x + ' ' + x + " 1 0.006\n";
    }
    return text;
}

// Ferromagnetic bcc iron in I4/mm'm' with `sites` iron sites on the fourfold axis, moments along c.
inline QByteArray ironMcif(int sites)
{
    QByteArray text =
        "data_Fe\n_parent_space_group.name_H-M_alt 'I m -3 m'\n_parent_space_group.IT_number 229\n"
        "_parent_space_group.transform_Pp_abc 'a,b,c;0,0,0'\n"
        "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 [0 0 0]\n"
        "_space_group_magn.transform_BNS_Pp_abc 'a,b,c;0,0,0'\n_space_group_magn.number_BNS 139.537\n"
        "_space_group_magn.name_BNS \"I4/mm'm'\"\n"
        "_cell_length_a 2.8665\n_cell_length_b 2.8665\n_cell_length_c 2.8665\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
    const char* ops[] = {"x,y,z,+1",   "-y,x,z,+1", "-x,-y,z,+1",  "y,-x,z,+1",  "x,-y,-z,-1", "-y,-x,-z,-1",
                         "-x,y,-z,-1", "y,x,-z,-1", "-x,-y,-z,+1", "y,-x,-z,+1", "x,y,-z,+1",  "-y,x,-z,+1",
                         "-x,y,z,-1",  "y,x,z,-1",  "x,-y,z,-1",   "-y,-x,z,-1"};
    for (int i = 0; i < 16; ++i)
        text += QByteArray::number(i + 1) + ' ' + ops[i] + '\n';
    text += "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n"
            "1 x,y,z,+1\n2 x+1/2,y+1/2,z+1/2,+1\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n";
    const auto z = [sites](int i) { return QByteArray::number(0.4 * i / sites, 'f', 5); };
    for (int i = 0; i < sites; ++i)
        text += "Fe" + QByteArray::number(i + 1) + " Fe 0 0 " + z(i) + " 1 0.0035\n";
    text +=
        "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
        "_atom_site_moment.crystalaxis_z\n";
    for (int i = 0; i < sites; ++i)
        text += "Fe" + QByteArray::number(i + 1) + " 0 0 2.2\n";
    return text;
}

} // namespace largefiles
